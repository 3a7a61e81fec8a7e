#pragma once
// Whether the camera's medium is still the one a transfer began on. A picture is deleted from
// the camera only while its card is the card it was copied from: a card taken out and
// another put into the same reader, or the same card mounted anew, ends that.
#include <string>

#include "core/card/mountedvolume.h"
#include "core/card/picturesource.h"

namespace transfer {

class CameraCheck {
public:
    // The camera's medium is stamped through source (the card the pictures are copied from),
    // which must outlive the check.
    explicit CameraCheck(card::PictureSource& source = card::mountedVolume()) : source_(source) {}
    // Takes the stamp of the camera's medium (of camPath, a program path of the source; a
    // host path names its own mount) as the transfer begins. A medium that cannot be looked
    // at counts as changed from the start.
    void begin(const char* camPath);
    // A mount change was seen: looked at at once, so that a card taken out and another put
    // in are told apart even when both changes would only be read together later.
    void noteMountChange();
    // True from the first look that found the drawer gone or on another medium.
    bool changed();

private:
    void look();
    card::PictureSource& source_;
    std::string camPath_;
    card::MediumStamp stamp_;
    bool begun_ = false;
    bool changed_ = false;
};

} // namespace transfer
