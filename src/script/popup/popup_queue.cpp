// The menu table and the event queue, and ExCmdCtrl over them.
#include <cstring>

#include "script/display/display.h"
#include "script/popup/popup.h"

// Stores the menu table and a small array of events, and runs the numbered operations on both. An
// operation on events first narrows them to one menu, or takes all of them when the menu is
// negative, and then counts its index among those matches. Insert, replace and delete answer with
// the number of matching events before the place they touched. The script command unpacks its
// arguments for the same operations and writes the answer to a register, while the update code
// calls them directly and handles events from index 0.
int32_t PopupMenuTable[kPopupMenuCount][kPopupMenuInts];
PopupEventQueue PopupEvents;
PopupHookTable PopupHooks;

namespace {

bool Matches(uint32_t e, int a) { return a < 0 || static_cast<int>((e >> 8) & 0xFF) == a; }

// Queue position of the k-th matching event (k counted from 0), or -1.
int MatchingAt(int a, int k) {
  int seen = 0;
  for (int i = 0; i < PopupEvents.count; ++i)
    if (Matches(PopupEvents.events[i], a) && seen++ == k) return i;
  return -1;
}
int MatchingCount(int a) {
  int n = 0;
  for (int i = 0; i < PopupEvents.count; ++i) n += Matches(PopupEvents.events[i], a);
  return n;
}
int MatchingBefore(int a, int pos) {
  int n = 0;
  for (int i = 0; i < pos && i < PopupEvents.count; ++i) n += Matches(PopupEvents.events[i], a);
  return n;
}

// The selected event's queue position, or -1.  anyNegativeIsFirst: ops 20
// and 21, where every negative index selects the first.
int Select(int a, int b, bool anyNegativeIsFirst) {
  // The index is compared with the whole queue's length, not with the number of matches. With 5
  // events queued and 2 matching, b = 1 takes the second match, b = 5 or more the last, and b = 3
  // selects nothing.
  const int n = MatchingCount(a);
  if (n == 0) return -1;
  if (b == -1 || (b < 0 && anyNegativeIsFirst)) return MatchingAt(a, 0);
  if (b >= 0 && b < PopupEvents.count) return MatchingAt(a, b);
  if (b >= PopupEvents.count) return MatchingAt(a, n - 1);
  return -1;
}

int Insert(int a, int b, uint32_t event) {
  const int n = MatchingCount(a);
  // With no match the event goes to the end. Otherwise a negative b puts it before the first
  // match, a b of at least the queue's length after the last, and one in between before match b,
  // or at the end when there is no such match.
  int pos = PopupEvents.count;
  if (n > 0) {
    if (b < 0) pos = MatchingAt(a, 0);
    else if (b >= PopupEvents.count) pos = MatchingAt(a, n - 1) + 1;
    else if (int at = MatchingAt(a, b); at >= 0) pos = at;
  }
  const int before = MatchingBefore(a, pos);
  // A full queue loses its last event (the new one, when it would go last).
  if (pos >= kPopupQueueMax) return before;
  // Shifting from the top down keeps each event until it has been copied. At 16 events the shift
  // starts at 15 and overwrites the old last event.
  int last = PopupEvents.count < kPopupQueueMax ? PopupEvents.count : kPopupQueueMax - 1;
  for (int i = last; i > pos; --i) PopupEvents.events[i] = PopupEvents.events[i - 1];
  PopupEvents.events[pos] = event;
  if (PopupEvents.count < kPopupQueueMax) ++PopupEvents.count;
  return before;
}

void RemoveAt(int pos) {
  for (int i = pos + 1; i < PopupEvents.count; ++i) PopupEvents.events[i - 1] = PopupEvents.events[i];
  --PopupEvents.count;
}

bool ValidMenuRow(int a, int b) { return a >= 0 && a < kPopupMenuCount && b >= 0 && b < 16; }

}  // namespace

int32_t OperatePopupMenus(int op, int a, int b, int32_t* p) {
  switch (op) {
    case 0:
      std::memset(PopupMenuTable, 0, sizeof PopupMenuTable);
      PopupEvents = {};
      return 0;
    case 1:
      if (ValidMenuRow(a, b) && p) std::memcpy(&PopupMenuTable[a][b * 16], p, 16 * sizeof(int32_t));
      return 0;
    case 2:
      if (!ValidMenuRow(a, b) || !p || p[0] < 0 || p[0] >= 16) return 0;
      return PopupMenuTable[a][b * 16 + p[0]];
    case 16: {
      // Compacts in place: k never passes i, so the kept events stay in order.
      int k = 0;
      for (int i = 0; i < PopupEvents.count; ++i)
        if (!Matches(PopupEvents.events[i], a)) PopupEvents.events[k++] = PopupEvents.events[i];
      PopupEvents.count = k;
      return 0;
    }
    case 17: return MatchingCount(a);
    case 18: {
      const int pos = Select(a, b, false);
      return pos >= 0 ? static_cast<int32_t>(PopupEvents.events[pos]) : MatchingCount(a);
    }
    case 19: return p ? Insert(a, b, static_cast<uint32_t>(p[0])) : 0;
    case 20:
    case 21: {
      const int pos = Select(a, b, true);
      if (pos < 0) return MatchingCount(a);
      const int before = MatchingBefore(a, pos);
      if (op == 20) {
        if (p) PopupEvents.events[pos] = static_cast<uint32_t>(p[0]);
      } else {
        RemoveAt(pos);
      }
      return before;
    }
    case 240: PopupEvents = {}; return 0;
    default: return 0;
  }
}

uint32_t OperatePopupMenus(int operation, int menu, int value) {
  // p points at a single int here, so op 1, which copies sixteen, needs the four-argument form.
  int32_t column = 0;
  return static_cast<uint32_t>(OperatePopupMenus(operation, menu, value, &column));
}

void QueuePopupEvent(uint32_t event) {
  int32_t e = static_cast<int32_t>(event);
  OperatePopupMenus(19, -1, -1, &e);
}

void CmdExCmdCtrl(const char* args) {
  int32_t head[2] = {-1, -1};
  const char* p = ReadNumberArgs(args, head, 2);
  if (InReplay()) return;
  int32_t v[18] = {};
  int32_t result = 0;
  switch (head[1]) {
    case 0:
    case 240: result = OperatePopupMenus(head[1], 0, 0, nullptr); break;
    case 1:
      // Two indices and sixteen values, so the row starts at v + 2.
      ReadNumberArgs(p, v, 18);
      result = OperatePopupMenus(1, v[0], v[1], v + 2);
      break;
    case 2:
      ReadNumberArgs(p, v, 3);
      result = OperatePopupMenus(2, v[0], v[1], v + 2);
      break;
    case 16:
    case 17:
      ReadNumberArgs(p, v, 1);
      result = OperatePopupMenus(head[1], v[0], 0, nullptr);
      break;
    case 18:
    case 21:
      ReadNumberArgs(p, v, 2);
      result = OperatePopupMenus(head[1], v[0], v[1], nullptr);
      break;
    case 19:
    case 20:
      ReadNumberArgs(p, v, 3);
      result = OperatePopupMenus(head[1], v[0], v[1], v + 2);
      break;
    default: break;
  }
  SetGlobalRegister(head[0], result);
}
