#pragma once
// A list screen made from a ListDescriptor: a page whose content is a paged list that loads
// its first page when started, rows built from the descriptor's layout and bindings, and the
// descriptor's empty placeholder.

#include "platformsdk/ui/ListDescriptor.h"
#include "platformsdk/ui/Page.h"
#include "platformsdk/ui/PagedListPage.h"

#include <memory>

namespace tolvan {

class ListPage : public Page {
public:
    explicit ListPage(ListDescriptor descriptor);
    ~ListPage() override;

    // Loads the first page (the screen does it when it opens).
    void start();
    PagedListPage& list() { return *list_; }
    const ListDescriptor& descriptor() const { return descriptor_; }

private:
    ListDescriptor descriptor_;
    std::unique_ptr<PagedListPage> list_;
};

} // namespace tolvan
