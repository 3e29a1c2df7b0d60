#include "runtime/graphics/displaylist/BitmapDataRecord.h"

#include "runtime/graphics/displaylist/BitmapDataLink.h"
#include "runtime/graphics/displaylist/BitmapTexture.h"
#include "runtime/graphics/displaylist/DisplayObjectOwner.h"

namespace tolvan {

void BitmapDataLink::set(BitmapDataRecord* data)
{
    if (data_ == data)
        return;
    if (data_)
        data_->users_.erase(this);
    data_ = data;
    if (data_)
        data_->users_.insert(this);
}

BitmapDataRecord::BitmapDataRecord() = default;

BitmapDataRecord::~BitmapDataRecord()
{
    for (BitmapDataLink* link : users_)
        link->data_ = nullptr;
    if (owner)
        owner->displayObjectReleased();
}

void BitmapDataRecord::setSource(int32_t kind, int32_t value)
{
    if (kind < 0) {
        kind = None;
        value = -1;
    }
    if (kind != sourceKind || value != sourceValue)
        texture_.reset();
    sourceKind = kind;
    sourceValue = value;
}

std::shared_ptr<BitmapTexture> BitmapDataRecord::texture()
{
    if (texture_ && !texture_->complete())
        texture_.reset();
    return texture_;
}

} // namespace tolvan
