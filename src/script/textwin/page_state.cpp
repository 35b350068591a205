// The page state the message text reads and the page commands keep.
#include "script/textwin/textwin.h"

int32_t PageHistoryTag = 0;
int32_t ReplayTextWindowCell = 0, ReplayPageTag = 0;
int32_t KeyWaitIconPoints[4][2];
