// The ExCalc command: argument reading, the table sub-commands, flags and
// colours, the step, the export into GLine records and the bounds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/datatable/datatable.h"
#include "script/excalc/excalc_internal.h"
#include "script/vm/vm.h"

using namespace excalc;

namespace {

// Runs one sub-command of the particle calculator for each script call. CmdExCalc reads a
// register, a code and a fixed block of numbers, clips the record range into a Selection, and
// dispatches on the code's second byte. Birth fills free records, other sub-commands adjust the
// vectors, flags, value or colour of selected points, and Step moves the points by what has
// gathered in them. Points and GLine records share table number and index, so Export and Bounds
// write record r of one to record r of the other.
float F(int32_t v) { return static_cast<float>(v); }

// Records first..first+n-1 clipped to the table's block.
bool Clip(int32_t t, int32_t first, int32_t n, Selection* s) {
  ExCalcPointTable* table = GetExCalcTable(t);
  if (!table || !table->points) return false;
  // The sum is made in 64 bits so that a large first plus n cannot overflow. First -2 with n 5 on
  // a table of 10 gives records 0 to 2, with end 3 exclusive. An empty range returns false and
  // leaves s untouched.
  const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(int64_t{first} + n, table->count);
  if (lo >= hi) return false;
  s->points = table->points;
  s->first = static_cast<int32_t>(lo);
  s->end = static_cast<int32_t>(hi);
  return true;
}

// GLine record r of data table t, null when the table does not hold it.
GLineRecord* LineRecord(int32_t t, int32_t r) {
  DataTable* d = GetDataTable(t);
  // The division drops a partial record at the end of the data, so the returned record always fits
  // whole.
  if (!d || !d->data || r < 0 || r >= d->size / static_cast<int32_t>(sizeof(GLineRecord))) return nullptr;
  return reinterpret_cast<GLineRecord*>(d->data) + r;
}

void Birth(int32_t t, int32_t first, int32_t n, int32_t k) {
  Selection s{};
  if (!Clip(t, first, n, &s)) return;
  // Takes free records in ascending order until k are born or the range ends. With records 0 and 2
  // of four in use and k 3, only 1 and 3 are born.
  for (int32_t r = s.first; r < s.end && k > 0; ++r) {
    ExCalcPoint& p = s.points[r];
    if (p.flags & kExCalcInUse) continue;
    // Clears what a dead point left behind; otherwise its old velocity and acceleration would act
    // on the new one.
    std::memset(&p, 0, sizeof p);
    p.flags = kExCalcInUse | kExCalcNew;
    p.colour = 0xFFFFFFFFu;
    --k;
  }
}

void Copy(int32_t t, int32_t to, int32_t from, int32_t n) {
  ExCalcPointTable* table = GetExCalcTable(t);
  if (!table || !table->points || n <= 0 || to < 0 || from < 0) return;
  // The shorter of the two tails limits the count: in a table of 10, copying 5 records from 2 to 7
  // moves only 3.
  const int64_t room = std::min<int64_t>(int64_t{table->count} - to, int64_t{table->count} - from);
  const int64_t count = std::min<int64_t>(n, room);
  if (count <= 0) return;
  // The ranges may overlap, hence memmove. Flags travel too, so a free source record frees its
  // target.
  std::memmove(table->points + to, table->points + from, static_cast<size_t>(count) * sizeof(ExCalcPoint));
}

void Step(int32_t t, int32_t first, int32_t n) {
  Selection s{};
  if (!Clip(t, first, n, &s)) return;
  for (int32_t r = s.first; r < s.end; ++r) {
    ExCalcPoint& p = s.points[r];
    if (!(p.flags & kExCalcInUse)) continue;
    for (int i = 0; i < 3; ++i) {
      p.previous[i] = p.position[i];
      // Velocity changes before position, so acceleration acts within the same step: position 0,
      // velocity 1 and acceleration 1 give velocity 2 and position 2.
      p.velocity[i] += p.acceleration[i];
      p.position[i] += p.velocity[i];
    }
    // The new mark lasts until the first step, so a sub-command meant only for fresh points must
    // run before Step.
    p.flags &= ~kExCalcNew;
  }
}

void Export(int32_t t, int32_t first, int32_t n) {
  Selection s{};
  if (!Clip(t, first, n, &s)) return;
  for (int32_t r = s.first; r < s.end; ++r) {
    GLineRecord* g = LineRecord(t, r);
    // Indices only rise, so once one record is out of reach the later ones are too.
    if (!g) break;
    const ExCalcPoint& p = s.points[r];
    // Bit 31 has the opposite sense here: set on the line when the point is not in use. The line's
    // other flag bits are kept.
    g->flags = (g->flags & 0x7FFFFFFFu) | ((p.flags & kExCalcInUse) ? 0 : 0x80000000u);
    g->x = p.position[0];
    g->y = p.position[1];
    g->third = p.position[2];
    g->i0 = p.value;
    g->i1 = static_cast<int32_t>(p.colour);
  }
}

void Scale(const Selection& s, Target t, const int32_t* a) {
  // Without the option the vectors end up zero (the length they would be
  // set to is never given).
  const bool scale = (s.options & 0x80000000u) != 0;
  // Scripts pass whole numbers, so a fraction comes as two of them: 3 and 2 scale by 1.5.
  const float k = Div(F(a[0]), F(a[1]));
  for (int32_t r = s.first; r < s.end; ++r) {
    if (!s.Selected(s.points[r])) continue;
    float* v = TargetOf(s.points[r], t);
    for (int i = 0; i < 3; ++i) v[i] = scale ? v[i] * k : 0.0f;
  }
}

void Fade(const Selection& s, const int32_t* a) {
  const float q = Div(F(a[0]), F(a[1]));
  for (int32_t r = s.first; r < s.end; ++r) {
    ExCalcPoint& p = s.points[r];
    if (!s.Selected(p)) continue;
    const float alpha = static_cast<float>(p.colour >> 24);
    // The option chooses between multiplying and subtracting: alpha 200 with q 0.5 becomes 100, or
    // 199.5, which is stored as 199. The clamp must come before the cast, since converting a
    // negative float to unsigned is undefined.
    const float next = std::clamp((s.options & 0x80000000u) ? alpha * q : alpha - q, 0.0f, 255.0f);
    p.colour = (p.colour & 0x00FFFFFFu) | static_cast<uint32_t>(next) << 24;
  }
}

enum class BoundAction { Kill, Stop, Bounce };

// One bound test that held: the action on point p (velocity v).
void Act(BoundAction action, ExCalcPoint& p, int axis, float mirror, float e) {
  switch (action) {
    // Clears the script's own flag bits along with the in-use bit; the remaining data stays until
    // Birth zeroes the record.
    case BoundAction::Kill: p.flags = 0; break;
    case BoundAction::Stop:
      std::fill(p.velocity, p.velocity + 3, 0.0f);
      std::fill(p.acceleration, p.acceleration + 3, 0.0f);
      break;
    case BoundAction::Bounce:
      // Axis -1 means that the caller has no wall to mirror at, so a bounce does nothing.
      if (axis >= 0) {
        // Position 12 past a wall at 10 comes back to 8; a velocity of 3 with e 0.5 becomes -1.5.
        p.position[axis] = 2 * mirror - p.position[axis];
        p.velocity[axis] = -e * p.velocity[axis];
      }
      break;
  }
}

void Bounds(int32_t t, const Selection& s, const int32_t* a) {
  const float div = F(a[8]);
  // The box holds a low and a high bound for each axis in turn. Box and radii share the divisor
  // a[8]: -50 over 10 is a bound of -5.
  const float box[6] = {Div(F(a[0]), div), Div(F(a[1]), div), Div(F(a[2]), div),
                        Div(F(a[3]), div), Div(F(a[4]), div), Div(F(a[5]), div)};
  const float inner = Div(F(a[6]), div), outer = Div(F(a[7]), div);
  // Squared radii are compared with squared distances, which avoids a square root for each point.
  const float inner2 = inner * inner, outer2 = outer * outer;
  const float e = Div(F(a[9]), F(a[10]));
  const uint32_t o = s.options;
  // Bit 31 wins when both option bits are set; with neither, a point that meets a bound is killed.
  const BoundAction action = (o & 0x80000000u)   ? BoundAction::Bounce
                             : (o & 0x40000000u) ? BoundAction::Stop
                                                 : BoundAction::Kill;
  for (int32_t r = s.first; r < s.end; ++r) {
    ExCalcPoint& p = s.points[r];
    if (!s.Selected(p)) continue;
    for (int axis = 0; axis < 3; ++axis) {
      // Each axis owns four option bits: below, above and inside are 0x1, 0x2 and 0x8 for axis 0,
      // and 0x10, 0x20 and 0x80 for axis 1.
      const uint32_t below = 0x1u << (4 * axis), above = 0x2u << (4 * axis), inside = 0x8u << (4 * axis);
      const float lo = box[2 * axis], hi = box[2 * axis + 1];
      // The tests run one after another on the live point, so a later test sees the position that
      // an earlier bounce left.
      if ((o & below) && p.position[axis] < lo) Act(action, p, axis, lo, e);
      if ((o & above) && p.position[axis] > hi) Act(action, p, axis, hi, e);
      if ((o & inside) && p.position[axis] >= lo && p.position[axis] <= hi) Act(action, p, axis, lo, e);
    }
    // The sign gives the heading: negative towards the origin, positive away from it.
    const auto dot = [&] {
      return p.position[0] * p.velocity[0] + p.position[1] * p.velocity[1] + p.position[2] * p.velocity[2];
    };
    const auto len2 = [&] {
      return p.position[0] * p.position[0] + p.position[1] * p.position[1] + p.position[2] * p.position[2];
    };
    // The sphere: inside the inner radius heading in, outside the outer one
    // heading out; kill ignores the heading.
    const auto sphere = [&](bool test, bool heading, float radius2) {
      if (!test) return;
      if (action == BoundAction::Kill) {
        p.flags = 0;
        return;
      }
      if (!heading) return;
      if (action == BoundAction::Stop) {
        Act(action, p, -1, 0, e);
        return;
      }
      // Both are taken before the velocity changes, because the position update below still needs
      // the old product.
      const float sdot = dot(), l2 = len2();
      // A point at the origin has no radial direction, and either zero would be a divisor below.
      if (l2 == 0 || radius2 == 0) return;
      // Reverses the radial part of the velocity and scales the whole by e. Position (2,0,0) with
      // velocity (3,1,0) and e 1 gives 6 and 4, so the velocity becomes (-3,1,0).
      for (int i = 0; i < 3; ++i) p.velocity[i] = e * (p.velocity[i] - (2 * sdot / l2) * p.position[i]);
      for (float& c : p.position) c *= 1 - 2 * sdot / radius2;
    };
    sphere((o & 0x1000) && len2() < inner2, dot() <= 0, inner2);
    // Its arguments are evaluated after the inner call has finished, so the outer test uses the
    // position and velocity that call left.
    sphere((o & 0x2000) && len2() > outer2, dot() >= 0, outer2);
    // Covers the band between the radii, both edges included, for kill and stop only.
    if ((o & 0x8000) && action != BoundAction::Bounce && len2() >= inner2 && len2() <= outer2)
      Act(action, p, -1, 0, e);
    GLineRecord* g = LineRecord(t, r);
    if (!g) continue;
    // Only what the action can change is written back: the hidden bit for kill, the position for
    // bounce. Stop moves nothing, so the line stays as it is.
    if (action == BoundAction::Kill) {
      g->flags = (g->flags & 0x7FFFFFFFu) | ((p.flags & kExCalcInUse) ? 0 : 0x80000000u);
    } else if (action == BoundAction::Bounce) {
      g->x = p.position[0];
      g->y = p.position[1];
      g->third = p.position[2];
    }
  }
}

}  // namespace

void CmdExCalc(const char* args) {
  int32_t reg = -1, code = 0;
  const char* p = CalcExpression(CalcExpression(args, &reg), &code);
  // Leaves before any table, line or register is touched.
  if (InReplay()) return;
  int32_t v[6 + kArgCount] = {};
  // Reads the whole block whatever the sub-command: table, first, count, the two flag masks, the
  // options, and then the sub-command's own numbers from v[6] on.
  for (int32_t& x : v) p = CalcExpression(p, &x);
  const uint32_t c = static_cast<uint32_t>(code);
  // 0x10F00000 selects sub-command 0xF0; the low 16 bits play no part. Any other top byte skips
  // the work.
  if ((c >> 24) == 0x10) {
    const uint32_t sub = (c >> 16) & 0xFF;
    Selection s{};
    // Clipped before the dispatch, although 0x00 and 0xFF may free the block that s.points refers
    // to. Those cases must not use s afterwards.
    const bool selected = Clip(v[0], v[1], v[2], &s);
    s.any = static_cast<uint32_t>(v[3]);
    s.none = static_cast<uint32_t>(v[4]);
    s.options = static_cast<uint32_t>(v[5]);
    const int32_t* a = v + 6;
    switch (sub) {
      case 0x00: AllocExCalcTable(v[0], v[1]); break;
      // The leading numbers change meaning by case: v[3] is the number of births here, while Copy
      // takes target, source and count from v[1] to v[3].
      case 0x10: Birth(v[0], v[1], v[2], v[3]); break;
      case 0x11: Copy(v[0], v[1], v[2], v[3]); break;
      case 0xE0: Step(v[0], v[1], v[2]); break;
      case 0xE1: Export(v[0], v[1], v[2]); break;
      case 0xFF: FreeExCalcTable(v[0]); break;
      default:
        if (!selected) break;
        switch (sub) {
          // Bits are set first and cleared second, so a bit named in both ends up clear: flags 1
          // with 6 and 2 become 5.
          case 0x20:
            for (int32_t r = s.first; r < s.end; ++r)
              if (s.Selected(s.points[r]))
                s.points[r].flags = (s.points[r].flags | static_cast<uint32_t>(a[0])) & ~static_cast<uint32_t>(a[1]);
            break;
          case 0x30: AddBox(s, Target::Position, a); break;
          case 0x31: AddShell(s, Target::Position, a); break;
          case 0x32: AddCone(s, Target::Position, a); break;
          case 0x40: AddBox(s, Target::Velocity, a); break;
          case 0x41: AddRadial(s, Target::Velocity, a, false); break;
          case 0x42: AddCone(s, Target::Velocity, a); break;
          case 0x43: AddSwirl(s, a); break;
          case 0x4F: Scale(s, Target::Velocity, a); break;
          case 0x50: AddBox(s, Target::Acceleration, a); break;
          case 0x51: AddRadial(s, Target::Acceleration, a, false); break;
          case 0x52: AddCone(s, Target::Acceleration, a); break;
          case 0x53: AddRadial(s, Target::Acceleration, a, true); break;
          case 0x5F: Scale(s, Target::Acceleration, a); break;
          case 0x60:
            for (int32_t r = s.first; r < s.end; ++r)
              if (s.Selected(s.points[r])) s.points[r].value = a[0];
            break;
          case 0x70:
          case 0x71:
            for (int32_t r = s.first; r < s.end; ++r)
              if (s.Selected(s.points[r])) s.points[r].colour = static_cast<uint32_t>(a[0]);
            break;
          case 0x7F: Fade(s, a); break;
          case 0xF0: Bounds(v[0], s, a); break;
          default: break;
        }
    }
  }
  // The register gets 0 whether or not the sub-command found anything to do, so it does not report
  // success. A negative number means no register.
  if (reg >= 0) SetGlobalRegister(reg, 0);
}
