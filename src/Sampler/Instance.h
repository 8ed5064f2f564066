#pragma once

// What the sampler processor owns: the Sampler currently sounding (replaced
// as a whole by every state load) and the editor's workspace.

#include <memory>

#include "Sampler/Sampler.h"
#include "ZeLib/Signal.h"

namespace Zelo::Sampler
{
class Processor;
}

namespace Zelo::Sampler::Data
{

class Workspace : public std::enable_shared_from_this<Workspace>
{
public:
    nod::signal<void()> changed;
    int value = 1;
};

class Instance
{
public:
    explicit Instance (Processor* ownerProcessor);

    Processor* owner;
    std::shared_ptr<Sampler> sampler;
    std::shared_ptr<Workspace> workspace;
    nod::signal<void()> samplerChanged;
};

} // namespace Zelo::Sampler::Data
