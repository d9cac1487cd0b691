// The desktop's settings as an XSETTINGS manager (xfsettingsd, gsd-xsettings,
// mate-settings-daemon) publishes them on the X server: the bytes of the manager's
// _XSETTINGS_SETTINGS property, read without the server.
#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

namespace XSettings {

struct Values {
    QHash<QByteArray, QByteArray> strings;
    QHash<QByteArray, qint32> integers;
};

// The settings in `bytes`; nothing where they are none (cut short, a length that
// runs past the end, an unknown kind of value). Colours are passed over.
std::optional<Values> parse(const QByteArray& bytes);

} // namespace XSettings
