#include "Sampler/SampleReads.h"

namespace Zelo::Sampler::Data::SampleReads
{

const CrossfadeGainTable crossfadeGain;

} // namespace Zelo::Sampler::Data::SampleReads
