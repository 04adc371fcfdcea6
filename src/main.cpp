// miaid: an aid in judging whether a patient with chest complaints has an acute myocardial
// infarction. One run assesses one patient.
#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "platform/platform.hpp"

int main() {
    const platform::Session session = platform::openSession();
    console::Console console{session.display, session.keyboard};
    assessment::runAssessment(console);
    platform::closeSession(console.screen);
    return 0;
}
