// The gateway configuration commands and the decoding of their replies.
#include "form1.h"

void TForm1::Button6Click() {}
void TForm1::Button23Click() {}
void TForm1::Button5Click() {}
void TForm1::Button12Click() {}
void TForm1::Button31Click() {}
void TForm1::Button29Click() {}
void TForm1::Button9Click() {}
void TForm1::Button24Click() {}
void TForm1::Button3Click() {}
void TForm1::Button4Click() {}
void TForm1::Button10Click() {}
void TForm1::Button2Click() {}
void TForm1::Button30Click() {}
void TForm1::Button53Click() {}

void TForm1::applyChannelCount(const QByteArray &) {}
void TForm1::decodeSystemParameters() {}
void TForm1::decodeChannelTypes(int) {}
void TForm1::decodeHartParameters() {}
