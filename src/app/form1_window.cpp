// Program start state, the serial and network modes, the page control, and
// the launcher of the gateway parameter tool.
#include "form1.h"

void TForm1::FormCreate() {}
void TForm1::ComboBox2Change() {}
void TForm1::PageControl1Change() {}
void TForm1::Button14Click() {}
