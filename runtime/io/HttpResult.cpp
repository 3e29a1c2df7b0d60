/*
 * Derives from kind and outcome what a script is told: a time-out gets the same error text as a
 * failure, and only a successful download yields a bare path.
 */
#include "runtime/io/HttpResult.h"

#include "runtime/io/RequestInfo.h"
#include "runtime/io/ResourceResolver.h"

namespace tolvan {

bool HttpResult::inFile() const { return RequestInfo::writesToFile(kind); }

std::string HttpResult::scriptText() const
{
    switch (outcome) {
    case Succeeded:
        return kind == RequestInfo::Download ? path : ResourceResolver::successJson(url, path, 0);
    case Failed:
    case TimedOut:
        return ResourceResolver::errorJson(url, path, status);
    case Aborted:
        break;
    }
    return {};
}

} // namespace tolvan
