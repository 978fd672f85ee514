#include "gatewaystate.h"

namespace kr::sim {

GatewayState::GatewayState(int count) : channelCount(count)
{
    resetParameters();
}

void GatewayState::resetParameters()
{
    commMode = 0;
    modbusAddress = 1;
    baudIndex = 3;
    parityIndex = 0;
    stopBitsIndex = 0;
    for (int i = 0; i < 32; ++i) {
        channelTypes[size_t(i)] = i < channelCount ? 1 : 0;   // "Universal HART Inst." where a channel exists
        hart[size_t(i)] = ChannelHart{};
    }
}

} // namespace kr::sim
