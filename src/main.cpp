// miaid: an aid in judging whether a patient with chest complaints has an acute myocardial
// infarction. One run assesses one patient.
#include "assessment/run_flow.hpp"
#include "console/console.hpp"
#include "platform/environment.hpp"
#include "platform/platform.hpp"
#include "platform/session.hpp"

int main() {
    platform::SystemIo io;
    platform::Session session(io, platform::processEnvironment());
    console::Console console{session, session};
    assessment::runAssessment(console);
    return session.close(console.screen);
}
