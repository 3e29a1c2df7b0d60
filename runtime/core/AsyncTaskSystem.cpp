#include "runtime/core/AsyncTaskSystem.h"

#include "base/FrameTasks.h"
#include "base/WorkerPool.h"

namespace tolvan {

AsyncTaskSystem::~AsyncTaskSystem() { destroyWorkerPool(); }

bool AsyncTaskSystem::init()
{
    if (!createWorkerPool())
        return false;
    for (int i = 0; i < kWorkerCount; ++i) {
        if (!addWorkerThread(context_))
            return false;
    }
    return true;
}

void AsyncTaskSystem::update(float) { runFrameTasks(); }

} // namespace tolvan
