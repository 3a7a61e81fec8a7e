#include "core/transfer/cameracheck.h"

#include <string>

#include "core/frame/globals.h"

namespace transfer {

void CameraCheck::begin(const char* camPath)
{
    camPath_ = camPath ? camPath : "";
    // Of a volume path the volume itself: the camera drawer may be gone (a camera removes a
    // folder it emptied) while the card's other folders are read.
    const size_t colon = camPath_.find(':');
    if (colon != std::string::npos && colon > 0 && camPath_.find('/') > colon)
        camPath_.erase(colon + 1);
    begun_ = true;
    changed_ = !source_.stamp(camPath_.c_str(), stamp_);
}

void CameraCheck::noteMountChange()
{
    if (begun_ && !changed_)
        look();
}

bool CameraCheck::changed()
{
    if (!begun_)
        return false;
    if (!changed_)
        look();
    return changed_;
}

void CameraCheck::look()
{
    card::MediumStamp now;
    if (source_.stamp(camPath_.c_str(), now) && now == stamp_)
        return;
    changed_ = true;
    trace("camera volume changed since the transfer began <%s>\n", camPath_.c_str());
}

} // namespace transfer
