/*
 * Stores the owner pointer and creates a sampler and workspace for each instance.
 */
#include "Sampler/Instance.h"

namespace Zelo::Sampler::Data
{

Instance::Instance (Processor* ownerProcessor)
    : owner (ownerProcessor), sampler (std::make_shared<Sampler>()), workspace (std::make_shared<Workspace>())
{
}

} // namespace Zelo::Sampler::Data
