#include "update/RequestAddress.h"

#include <QUrl>

QByteArray composeRequestAddress(const QByteArray& updateHost, const QString& userName,
                                 const QString& password) {
    // toPercentEncoding leaves exactly A-Z a-z 0-9 - . _ ~ alone and writes
    // upper-case hexadecimal digits for every other byte.
    return updateHost + "/opdat?name=" + QUrl::toPercentEncoding(userName) +
           "&pw=" + QUrl::toPercentEncoding(password) + ".&silent=1";
}
