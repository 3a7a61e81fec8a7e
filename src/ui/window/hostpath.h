#pragma once
// Host paths handed to Qt.
#include <string>

#include <QString>

#include "platform/files.h"

// The host path as Qt takes it: decoded when its bytes come back unchanged (the usual
// UTF-8 name), else the /proc path of the file opened into opened, so that a name that is
// not UTF-8 (Latin-1 bytes from an old camera) still reaches the same file. opened must
// stay open while Qt reads.
QString qtFilePath(const std::string& host, platform::File& opened);
