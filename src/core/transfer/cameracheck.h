#pragma once
// Whether the camera volume is still the one a transfer began on. A picture is deleted from
// the camera only while its card is the card it was copied from: a card taken out and
// another put into the same reader, or the same card mounted anew, ends that.
#include <string>

#include "platform/volumes.h"

namespace transfer {

class CameraCheck {
public:
    // Takes the stamp of the camera's volume (of camPath, a program path; a host path names
    // its own mount) as the transfer begins. A volume that cannot be looked at counts as
    // changed from the start.
    void begin(const char* camPath);
    // A mount change was seen: looked at at once, so that a card taken out and another put
    // in are told apart even when both changes would only be read together later.
    void noteMountChange();
    // True from the first look that found the drawer gone or on another mount.
    bool changed();

private:
    void look();
    std::string camPath_;
    platform::MountStamp stamp_;
    bool begun_ = false;
    bool changed_ = false;
};

} // namespace transfer
