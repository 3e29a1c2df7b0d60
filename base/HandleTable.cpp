/*
 * Maps ids to object pointers through one array of tagged words, where id is index + 1 and a set
 * low bit marks a free slot. Removal appends the slot to a linked list threaded through the free
 * words, and adding takes from its head once the array is full. The objects stay the caller's;
 * only the array is freed here.
 */
#include "base/HandleTable.h"

#include <cstdlib>
#include <cstring>

namespace tolvan {

HandleTable::~HandleTable() { free(slots); }

bool handleTableGrow(HandleTable& table)
{
    // Doubled in 64 bits, so 2^31 slots give 2^32 and are refused instead of wrapping to 0.
    uint64_t newCapacity = table.capacity ? uint64_t(table.capacity) * 2 : 4096;
    if (newCapacity > UINT32_MAX)
        return false;
    auto* grown = static_cast<uint64_t*>(calloc(newCapacity, sizeof(uint64_t)));
    if (!grown)
        return false;
    if (table.slots)
        memcpy(grown, table.slots, table.length * sizeof(uint64_t));
    free(table.slots);
    table.slots = grown;
    table.capacity = uint32_t(newCapacity);
    return true;
}

uint32_t handleTableAdd(HandleTable& table, void* pointer)
{
    uint32_t index;
    if (table.length < table.capacity) {
        index = table.length++;
    } else if (table.count + 100 < table.length) {
        // More than 100 free slots: all of them are on the free list, so it stays non-empty.
        index = uint32_t(table.freeHead);
        table.freeHead = int64_t(table.slots[index] >> 1);
    } else {
        // With 4096 slots full, 3995 in use still reuses one, while 3996 grows the array.
        if (!handleTableGrow(table))
            return 0;
        index = table.length++;
    }
    table.slots[index] = reinterpret_cast<uintptr_t>(pointer);
    ++table.count;
    return index + 1;
}

void handleTableRemove(HandleTable& table, uint32_t id)
{
    if (id < 1 || id > table.length)
        return;
    uint32_t index = id - 1;
    if (table.slots[index] & 1)
        return;
    // Marks a tail: its next index, 0, is not followed, since reuse needs over 100 free slots.
    table.slots[index] = 1;
    if (table.freeTail < 0)
        table.freeHead = index;
    else
        table.slots[table.freeTail] = (uint64_t(index) << 1) | 1;
    table.freeTail = index;
    --table.count;
}

void* handleTableLookup(const HandleTable& table, uint32_t id)
{
    if (id < 1 || id > table.length)
        return nullptr;
    uint64_t word = table.slots[id - 1];
    if (word == 0 || (word & 1))
        return nullptr;
    return reinterpret_cast<void*>(uintptr_t(word));
}

} // namespace tolvan
