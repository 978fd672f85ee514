// HART pass-through: command 0, command 3, typed frames, and their replies.
#include "form1.h"

void TForm1::Button7Click() {}
void TForm1::Button16Click() {}
void TForm1::Button20Click() {}

void TForm1::decodeHartIdentity() {}
void TForm1::decodeHartVariables() {}
