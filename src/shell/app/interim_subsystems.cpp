// Stand-ins for what the game application calls in subsystems that are not
// built yet.  Each group is deleted when its subsystem lands.
#include "script/vm/vm.h"
#include "shell/app/interim_seams.h"

