#pragma once
// One of the systems a runtime context owns and drives: made and initialised at start-up,
// updated once per frame, told of pause and resume, destroyed with the context.

namespace tolvan {

class NativeContext;

class RuntimeSystem {
public:
    explicit RuntimeSystem(NativeContext* context) : context_(context) {}
    RuntimeSystem(const RuntimeSystem&) = delete;
    RuntimeSystem& operator=(const RuntimeSystem&) = delete;
    virtual ~RuntimeSystem() = default;

    virtual bool init() = 0;
    virtual void update(float timeStep) = 0;
    virtual void resume() = 0;
    virtual void pause() = 0;

    NativeContext* context() const { return context_; }

protected:
    NativeContext* context_;
};

} // namespace tolvan
