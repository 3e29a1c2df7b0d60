#include "runtime/io/PackageList.h"

#include "runtime/io/FileTool.h"

#include <utility>

namespace tolvan {

PackageList::~PackageList() { clear(); }

void PackageList::rc4Decipher(uint8_t* bytes, size_t length, const std::string& key)
{
    if (key.empty())
        return;
    uint8_t state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + uint8_t(key[size_t(i) % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    int i = 0, j = 0;
    for (size_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        bytes[n] ^= state[(state[i] + state[j]) & 0xFF];
    }
}

bool PackageList::openPackage(const std::string& path, const std::string& key)
{
    auto archive = std::make_unique<ZipArchive>();
    bool opened = false;
    if (key.empty() && FileTool::isAbsolutePath(path)) {
        opened = archive->openZipArchive(path);
    } else {
        ByteBuffer bytes = FileTool::readFileData(path);
        if (bytes.empty())
            return false;
        rc4Decipher(bytes.data(), bytes.size(), key);
        opened = archive->openZipArchiveFromMemory(std::move(bytes));
    }
    if (!opened)
        return false;
    std::lock_guard lock(mutex_);
    archives_.push_back(std::move(archive));
    return true;
}

bool PackageList::contains(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& archive : archives_)
        if (archive->contains(name))
            return true;
    return false;
}

uint8_t* PackageList::readEntry(const std::string& name, size_t& outSize) const
{
    std::lock_guard lock(mutex_);
    for (const auto& archive : archives_)
        if (uint8_t* data = archive->readEntry(name, outSize))
            return data;
    return nullptr;
}

PackageEntryInfo PackageList::entryInfo(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& archive : archives_)
        if (archive->contains(name))
            return archive->entryInfo(name);
    return {};
}

size_t PackageList::size() const
{
    std::lock_guard lock(mutex_);
    return archives_.size();
}

void PackageList::clear()
{
    std::lock_guard lock(mutex_);
    archives_.clear();
}

} // namespace tolvan
