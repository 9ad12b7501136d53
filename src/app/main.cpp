// dorva-convert: upgrades the reader's databases in the current directory from the DORVA-95
// layout to DORVA-96.
#include "app/converter.h"

int main() { return dorva::app::RunDorvaConvert(); }
