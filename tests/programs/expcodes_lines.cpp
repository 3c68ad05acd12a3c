// expcodes with table hooks that build a look-up list line for every
// expense concept: its code, a blank and its description ("01 Lloguer del
// local").  This system's own hooks build none, so its lists are empty; the
// end-to-end tests run this program, on an installation whose form has a
// look-up field, to page through a list that has lines.  Everything else is
// the program itself.
#include "forms/form_hooks.h"
#include "startup/program_main.h"
#include "startup/program_run.h"

namespace {

class ConceptLineHooks : public ExpenseConceptsHooks {
 public:
  std::string BrowseLine(int /*browse*/) override {
    const std::string& record = ConceptsRecordArea();
    return record.substr(0, 2) + " " + record.substr(2);
  }
};

}  // namespace

int main(int argc, char** argv) {
  static ConceptLineHooks hooks;
  SetFormHooks(&hooks);
  return ProgramMain(argc, argv);
}
