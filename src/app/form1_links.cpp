// Opening and closing the serial port, connecting and disconnecting TCP.
#include "form1.h"

void TForm1::Button1Click() {}
void TForm1::Button8Click() {}
void TForm1::Button11Click() {}
void TForm1::ClientSocket1Connecting() {}
void TForm1::ClientSocket1Connect() {}
void TForm1::ClientSocket1Disconnect() {}
void TForm1::ClientSocket1Error(kr::SocketErrorEvent, int &) {}
