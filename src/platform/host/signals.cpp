// SIGTERM and SIGINT as a request to close.
#include <signal.h>

#include <csignal>

#include "platform/host/host.h"

namespace host {
namespace {

volatile std::sig_atomic_t g_terminationRequested = 0;

void OnTerminationSignal(int) { g_terminationRequested = 1; }

}  // namespace

void InstallTerminationHandler() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted sleeps and reads go on by themselves; the handler disarms
  // itself, so a second signal to a process that no longer closes ends it.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

bool TerminationRequested() { return g_terminationRequested != 0; }

void RequestTermination() { g_terminationRequested = 1; }

void ClearTerminationRequest() { g_terminationRequested = 0; }

}  // namespace host
