#pragma once
// A node's link to a bitmap data. The bitmap data keeps the set of its links, so releasing it
// clears every node's link, and a node that goes takes its link out of the set.

namespace tolvan {

class BitmapDataRecord;

class BitmapDataLink {
public:
    BitmapDataLink() = default;
    BitmapDataLink(const BitmapDataLink&) = delete;
    BitmapDataLink& operator=(const BitmapDataLink&) = delete;
    ~BitmapDataLink() { set(nullptr); }

    void set(BitmapDataRecord* data);
    BitmapDataRecord* get() const { return data_; }

private:
    friend class BitmapDataRecord;
    BitmapDataRecord* data_ = nullptr;
};

} // namespace tolvan
