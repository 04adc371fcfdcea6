// miaid: an aid in judging whether a patient with chest complaints has an acute myocardial
// infarction. One run assesses one patient.
#include <memory>

#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "platform/platform.hpp"

int main() {
    const std::unique_ptr<platform::SessionIo> io = platform::systemIo();
    platform::Session session(*io, platform::processEnvironment());
    console::Console console{session, session};
    assessment::runAssessment(console);
    return session.close(console.screen);
}
