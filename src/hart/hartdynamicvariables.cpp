/*
 * Decodes command 3 into the loop current and up to four unit-and-value pairs.
 */
#include "hartdynamicvariables.h"

namespace kr {

HartDecoded<HartDynamicVariables> decodeCommand3Variables(const QByteArray &data)
{
    auto r = startDecoding<HartDynamicVariables>(data, Command3Bytes);
    if (!r.readable())
        return r;
    const QByteArray p = data.mid(2);
    HartDynamicVariables v;
    v.loopCurrentMa = payloadFloat(p, 0);
    for (int i = 0; i < Command3MaxVariables; ++i) {
        // Variable i starts at 4 + 5i. A 12-byte payload yields only the primary variable, because
        // the second would need bytes 9-13.
        const int at = 4 + i * Command3VariableBytes;
        if (at + Command3VariableBytes > p.size())
            break;
        v.variables.append(HartVariableValue{std::uint8_t(p[at]), payloadFloat(p, at + 1)});
    }
    r.value = v;
    return r;
}

} // namespace kr
