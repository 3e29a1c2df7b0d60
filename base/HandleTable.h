#pragma once
// Pointers addressed by small ids from 1 (WebGL and batch objects, display-list resources,
// HTTP tasks, sockets). Ids are handed out in increasing order while the slot array has
// room; a freed id is reused only once the array is full and more than 100 ids are free,
// oldest first, so a stale id almost always meets a free slot rather than a new object.

#include <cstdint>

namespace tolvan {

struct HandleTable {
    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable();

    // A used slot holds an (even) object pointer; a free slot holds (next free index << 1) | 1.
    uint64_t* slots = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    uint32_t count = 0;
    int64_t freeHead = 0;
    int64_t freeTail = -1;
};

// Answers the new id, or 0 when the table could not grow.
uint32_t handleTableAdd(HandleTable& table, void* pointer);
void handleTableRemove(HandleTable& table, uint32_t id);
void* handleTableLookup(const HandleTable& table, uint32_t id);
bool handleTableGrow(HandleTable& table);

template <typename T>
T* handleTableLookupAs(const HandleTable& table, uint32_t id)
{
    return static_cast<T*>(handleTableLookup(table, id));
}

} // namespace tolvan
