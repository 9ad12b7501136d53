// A small program for the console's end-to-end tests: a pick list of ten items in three
// rows, two confirmations and a message box, with the answers written as console lines, and
// the converter's way of ending (a light grey blank under the cursor, the cursor shown, the
// terminal put back). Its exit status is 0, or 128 + N after stop signal N.
#include <string>

#include "platform/base/run_stop.h"
#include "ui/console_session.h"
#include "ui/dialogs.h"
#include "ui/pick_list.h"

namespace {

using dorva::ui::Console;
using dorva::ui::Screen;

int PickOne(Console& console) {
  dorva::ui::PickList list(console.screen, console.keyboard, 30, 5, 50, 9, " Pick one ",
                           {.normal = 0x07, .bar = 0x1F, .title = 0x0E, .frame = 0x0C}, true);
  for (int i = 1; i <= 10; ++i) list.AddItem("Item " + std::to_string(i));
  return list.Run(1);
}

void Converse(Console& console) {
  Screen& screen = console.screen;
  screen.SetColours("W/N");
  screen.WriteLine("Dialog demo");
  screen.HideCursor();
  screen.Write("Picking...");  // a line left open while the list is up
  const int picked = PickOne(console);
  screen.WriteLine("done.");
  screen.WriteLine("Picked " + std::to_string(picked));
  const bool proceed = Confirm(console, " Proceed? ");
  screen.WriteLine(proceed ? "Proceed: yes" : "Proceed: no");
  Beep(console);
  Beep(console);
  MessageBox(console, "Press any key", "Ok", dorva::ui::kMessageBoxColour,
             dorva::ui::kAcknowledgementColour);
  const bool again = Confirm(console, " Again? ");
  screen.WriteLine(again ? "Again: yes" : "Again: no");
  screen.SetColours("BG/B");
  screen.WriteLine("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1");
  screen.SetColours("W/N");
}

}  // namespace

int main() {
  Screen screen;
  dorva::ui::ConsoleSession session(screen, dorva::console::Charset::OfLocale());
  Console console{screen, session.keyboard(), session.speaker()};
  screen.InitScreen();
  int status = 0;
  try {
    Converse(console);
  } catch (const dorva::RunStop& stop) {
    status = stop.status;
  }
  screen.SetColours("W/N");
  screen.PutChar(screen.cursor_column(), screen.cursor_row(), ' ');
  screen.ShowCursor();
  session.Restore();
  return status;
}
