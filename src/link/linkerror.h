#pragma once
// A link failure as a value: what failed, the system's error number and the
// component's own description. The links report it and carry on; the face
// above decides whether and how a person is told.
#include <QString>

namespace kr {

struct LinkError {
    enum class Kind {
        ConnectFailed, // a TCP connect was refused or could not be made
        SendFailed,    // the connection broke while sending
        ReceiveFailed, // the connection broke while receiving
    };
    Kind kind = Kind::ConnectFailed;
    int systemCode = 0; // errno
    QString text;       // the component's description, e.g. "Windows socket error: ... on API 'send'"
};

} // namespace kr
