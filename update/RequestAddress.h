// The update request's address: host, "/opdat" and the three query parameters.
#pragma once

#include <QByteArray>
#include <QString>

// UpdateHost "/opdat?name=" user "&pw=" password "." "&silent=1", the user name and
// the password percent-encoded on their UTF-8 bytes, so that nothing they hold can
// add, remove or change a parameter.
QByteArray composeRequestAddress(const QByteArray& updateHost, const QString& userName,
                                 const QString& password);
