/*
 * Turns a host path into a QString for Qt, using an open descriptor when decoding and encoding
 * would change the name's bytes.
 */
#include "ui/window/hostpath.h"

#include <fcntl.h>

#include <QFile>

QString qtFilePath(const std::string& host, platform::File& opened)
{
    const QString decoded = QFile::decodeName(host.c_str());
    if (QFile::encodeName(decoded) == QByteArray(host.c_str()))
        return decoded;
    if (!opened.openHost(host.c_str(), O_RDONLY))
        return decoded; // Qt then reports the file as unreadable
    return QStringLiteral("/proc/self/fd/%1").arg(opened.fd());
}
