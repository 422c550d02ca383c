// The plug-in's numeric helpers beyond the core library's.
#include "imathx.h"
#include <float.h>
#include <math.h>
#include "imsg.h"
#include "rb.h"

namespace {

const double kPi = acos(-1.0);
// A fixed limit for rotated coordinates, independent of the tolerance that tol() gives.
const double kRotationZero = 1e-10;

double tol()
{
    return realtolerance();
}

double snapZero(double x)
{
    // The computed cosine of a quarter turn is about 6e-17, not 0; this removes such remainders.
    return fabs(x) < kRotationZero ? 0 : x;
}

// Whether x lies between the bounds a and b (either order), each compared with the tolerance.
bool within(double x, double a, double b)
{
    return realge(x, fmin(a, b)) && realle(x, fmax(a, b));
}

} // namespace

bool realzero(double x)
{
    return fabs(x) < tol();
}

bool realgt(double a, double b)
{
    // Near-equal values are excluded here and in reallt, while realge and realle include them, so
    // realgt and realle are opposites for ordinary numbers.
    return a > b && !realeq(a, b);
}

bool realge(double a, double b)
{
    return a > b || realeq(a, b);
}

bool reallt(double a, double b)
{
    return a < b && !realeq(a, b);
}

bool realle(double a, double b)
{
    return a < b || realeq(a, b);
}

void realswap(double& a, double& b)
{
    double t = a;
    a = b;
    b = t;
}

double realround(double x)
{
    double f = floor(x);
    // Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
    return x - f >= 0.5 ? f + 1 : f;
}

double deg2rad(double degrees)
{
    return degrees * kPi / 180;
}

double rad2deg(double radians)
{
    return radians * 180 / kPi;
}

double radnorm(double a)
{
    // An angle already in range comes back bit for bit, without a trip through fmod.
    if (a >= 0 && a < 2 * kPi)
        return a;
    double r = fmod(a, 2 * kPi);
    // fmod keeps the sign of a, so a negative remainder needs one more turn: -pi/2 becomes 3pi/2.
    return r < 0 ? r + 2 * kPi : r;
}

double angsnap2pi(double a)
{
    // The band lies closely around 2 pi, so a nearly full turn becomes exactly one and is not
    // folded to 0.
    return a > 6.28318 && a < 6.28319 ? 2 * kPi : a;
}

double degnorm(double degrees)
{
    // The short cut ends at 359, not 360, so that values just below 360 reach the tolerance test
    // at the end, which turns them into 0.
    if (degrees >= 0 && degrees < 359)
        return degrees;
    while (degrees >= 360)
        degrees -= 360;
    while (degrees < 0)
        degrees += 360;
    return realeq(degrees, 360) ? 0 : degrees;
}

double idegnorm(int degrees)
{
    if (degrees >= 0 && degrees <= 359)
        return degrees;
    int r = degrees % 360;
    // The remainder has the sign of degrees: -90 stays -90 and becomes 270.
    return r < 0 ? r + 360 : r;
}

int idegdiff(int a, int b)
{
    // The smaller angle between the two, from 0 to 180: 350 and 10 give 340, then 20, in either
    // order.
    int d = (a - b) % 360;
    if (d < 0)
        d = -d;
    return d > 180 ? 360 - d : d;
}

double angdir(double angle, const ipoint direction)
{
    // A direction that points to negative x turns the angle by half a turn and brings it into 0 to
    // 2 pi. Otherwise the angle comes back as given, not normalized.
    return direction[0] >= 0 ? angle : radnorm(angle + kPi);
}

double angdirdeg(double degrees, const ipoint direction)
{
    // The same rule in degrees: with a negative x, 30 becomes 210 up to rounding.
    return direction[0] >= 0 ? degrees : rad2deg(radnorm(deg2rad(degrees) + kPi));
}

double* pointset(ipoint p, double x, double y, double z)
{
    p[0] = x;
    p[1] = y;
    p[2] = z;
    // Returning the target lets calls be nested, as pointmid does.
    return p;
}

double* pointcopy(ipoint p, const ipoint q)
{
    return pointset(p, q[0], q[1], q[2]);
}

double* pointzero(ipoint p)
{
    return pointset(p, 0, 0, 0);
}

double* pointones(ipoint p)
{
    return pointset(p, 1, 1, 1);
}

double* point2copy(ipoint p, const ipoint q)
{
    // The z of p is kept.
    p[0] = q[0];
    p[1] = q[1];
    return p;
}

double* pointadd(ipoint r, const ipoint a, const ipoint b)
{
    // The sums are worked out before pointset stores any of them, so r may be a or b; pointaddto
    // depends on this.
    return pointset(r, a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

double* pointsub(ipoint r, const ipoint a, const ipoint b)
{
    return pointset(r, a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

double* pointaddto(ipoint a, const ipoint b)
{
    return pointadd(a, a, b);
}

double* pointsubfrom(ipoint a, const ipoint b)
{
    return pointsub(a, a, b);
}

double* pointaddscaled(ipoint a, const ipoint b, double s)
{
    return pointset(a, a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]);
}

double* pointmul(ipoint a, const ipoint b)
{
    return pointset(a, a[0] * b[0], a[1] * b[1], a[2] * b[2]);
}

double* pointscale(ipoint a, double s)
{
    return pointset(a, a[0] * s, a[1] * s, a[2] * s);
}

double* pointmid(ipoint r, const ipoint a, const ipoint b)
{
    return pointscale(pointadd(r, a, b), 0.5);
}

double pointdot(const ipoint a, const ipoint b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double* pointcross(ipoint r, const ipoint a, const ipoint b)
{
    // Through locals: r may be a or b.
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    return pointset(r, x, y, z);
}

bool pointeq(const ipoint a, const ipoint b)
{
    // Compared axis by axis, not by distance; a difference equal to the tolerance still counts as
    // equal.
    for (int i = 0; i < 3; ++i)
        if (fabs(a[i] - b[i]) > tol())
            return false;
    return true;
}

int pointcmp(const ipoint a, const ipoint b)
{
    // The first axis that differs by more than the tolerance decides, x before y before z: (1, 5,
    // 0) against (1, 3, 9) gives 1.
    for (int i = 0; i < 3; ++i) {
        double d = a[i] - b[i];
        if (d > tol())
            return 1;
        if (d < -tol())
            return -1;
    }
    return 0;
}

double* pointscalexy(ipoint v, double s)
{
    // The length is taken in the XY plane, but z is scaled by the same factor: (3, 4, 10) with s
    // 10 has length 5 and becomes (6, 8, 20).
    double length = sqrt(v[0] * v[0] + v[1] * v[1]);
    // A vector along Z has no XY direction to scale by: left as it is rather than made infinite.
    return length > 0 ? pointscale(v, s / length) : v;
}

double* pointunit(ipoint v, double s)
{
    double length = sqrt(pointdot(v, v));
    // Too short to have a usable direction: the Y direction is set instead, and s is not applied.
    if (length < tol()) {
        v[0] = 0;
        v[1] = 1;
        return v;
    }
    // (0, 3, 4) with s 10 has length 5 and becomes (0, 6, 8).
    return pointscale(v, s / length);
}

double* pointperp(ipoint v, const ipoint n)
{
    // Makes v perpendicular to n by solving v . n = 0 for one component and keeping the other two.
    // The component where n is largest is chosen, which avoids dividing by zero or by a needlessly
    // small number. With n (0, 0, 2), v (1, 2, 3) becomes (1, 2, 0).
    double ax = fabs(n[0]), ay = fabs(n[1]), az = fabs(n[2]);
    if (ax > ay && ax > az)
        v[0] = -(v[1] * n[1] + v[2] * n[2]) / n[0];
    else if (ay > az)
        v[1] = -(v[0] * n[0] + v[2] * n[2]) / n[1];
    else if (az > 0) // a zero normal asks for nothing
        v[2] = -(v[0] * n[0] + v[1] * n[1]) / n[2];
    return v;
}

double* pointrotate(ipoint v, double angle)
{
    double c = cos(angle), s = sin(angle);
    // Both results are computed before v changes, because y still needs the old v[0]. The turn is
    // about the Z axis, so z stays.
    double x = v[0] * c - v[1] * s;
    double y = v[0] * s + v[1] * c;
    v[0] = snapZero(x);
    v[1] = snapZero(y);
    return v;
}

double* pointrotateabout(ipoint p, double angle, const ipoint centre)
{
    // centre must not be the same array as p: the subtraction would clear it before it is added
    // back.
    pointsubfrom(p, centre);
    pointrotate(p, angle);
    return pointaddto(p, centre);
}

double* pointpolar(ipoint r, const ipoint base, double angle, double distance)
{
    // The offset is built in a local, so r may be base. The z of base carries over.
    ipoint offset = {distance, 0, 0};
    pointrotate(offset, angle);
    return pointadd(r, base, offset);
}

double* pointtemp(const double xy[2])
{
    // Eight slots handed out in turn and shared by all callers. A result holds through the next
    // seven calls and is overwritten by the eighth, so copy what must last longer.
    static ipoint ring[8];
    static unsigned next = 0;
    double* p = ring[next++ % 8];
    return pointset(p, xy[0], xy[1], 0);
}

double linecoef(iline* line, const iseg* segment)
{
    // The line is written as a*x + b*y = c. From (0, 0) to (2, 2) this gives a 2, b -2, c 0 and
    // the slope 1.
    line->a = segment->end[1] - segment->start[1];
    line->b = segment->start[0] - segment->end[0];
    line->c = line->a * segment->start[0] + line->b * segment->start[1];
    // A vertical line has no finite slope and answers DBL_MAX; its coefficients are set and usable
    // all the same.
    return realzero(line->b) ? DBL_MAX : -line->a / line->b;
}

bool lineintersect(ipoint p, const iline* l1, const iline* l2)
{
    // Cramer's rule: the determinant vanishes for parallel lines, coincident ones included, and p
    // is then left alone.
    double det = l1->a * l2->b - l1->b * l2->a;
    if (realzero(det))
        return false;
    // pointset returns p, so the comparison merely turns a stored point into true.
    return pointset(p, (l1->c * l2->b - l1->b * l2->c) / det, (l1->a * l2->c - l1->c * l2->a) / det, 0) != nullptr;
}

bool segintersect(ipoint p, const iseg* s1, const iseg* s2)
{
    iline l1, l2;
    linecoef(&l1, s1);
    linecoef(&l2, s2);
    // Segments that overlap on one line count as not crossing, because their lines have no single
    // common point.
    if (!lineintersect(p, &l1, &l2))
        return false;
    // The lines' crossing must also lie in the extent of both segments, end points included. On
    // false p may already hold the crossing of the extended lines.
    for (const iseg* s : {s1, s2})
        if (!within(p[0], s->start[0], s->end[0]) || !within(p[1], s->start[1], s->end[1]))
            return false;
    return true;
}

void segextent(iseg* box, const iseg* segment)
{
    const double* a = segment->start;
    const double* b = segment->end;
    // The limits are taken before anything is stored, so box and segment may be the same object.
    double lowX = fmin(a[0], b[0]), lowY = fmin(a[1], b[1]);
    double highX = fmax(a[0], b[0]), highY = fmax(a[1], b[1]);
    pointset(box->start, lowX, lowY, 0);
    pointset(box->end, highX, highY, 0);
}

void segrect(iseg edges[4], const iseg* segment)
{
    iseg box;
    segextent(&box, segment);
    const double x0 = box.start[0], y0 = box.start[1], x1 = box.end[0], y1 = box.end[1];
    // The first corner is repeated at the end, so edge i runs from corner i to corner i + 1,
    // counter-clockwise from the lower left.
    const double corners[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i) {
        pointset(edges[i].start, corners[i][0], corners[i][1], 0);
        pointset(edges[i].end, corners[i + 1][0], corners[i + 1][1], 0);
    }
}

// ---- 1-based storage ----------------------------------------------------------------------------
// A vector for lo..hi is a block of hi - lo + 2 elements; the pointer handed out is offset so that
// element lo is the block's second one.

namespace {

template <typename T>
T* newVector(int lo, int hi, const char* file, int line)
{
    if (hi < lo)
        return nullptr;
    // For 1..3 the block has 4 elements and the pointer handed out equals the block, so v[1] is
    // its second element.
    T* block = static_cast<T*>(iads_calloc(sizeof(T) * (static_cast<size_t>(hi - lo) + 2), file, line));
    return block ? block + 1 - lo : nullptr;
}

template <typename T>
void freeVector(T* v, int lo)
{
    // Undoes the offset of newVector, so lo must be the value the vector was made with.
    if (v)
        ifree(v + lo - 1);
}

// Row pointers rl..rh over rows of cols doubles starting at first (the element of column cl).
double** rowPointers(double* first, int rl, int rh, int cols)
{
    double** m = newVector<double*>(rl, rh, __FILE__, __LINE__);
    if (!m)
        return nullptr;
    // Rows lie one after another, cols elements apart; first is already shifted so that m[i] can
    // be indexed by the real column number.
    for (int i = rl; i <= rh; ++i)
        m[i] = first + static_cast<ptrdiff_t>(i - rl) * cols;
    return m;
}

} // namespace

int* newivec(int lo, int hi)
{
    return newVector<int>(lo, hi, __FILE__, __LINE__);
}

double* newdvec(int lo, int hi)
{
    return newVector<double>(lo, hi, __FILE__, __LINE__);
}

void freeivec(int* v, int lo)
{
    freeVector(v, lo);
}

void freedvec(double* v, int lo)
{
    freeVector(v, lo);
}

double** newdmat(int rl, int rh, int cl, int ch)
{
    if (rh < rl || ch < cl)
        return nullptr;
    int rows = rh - rl + 1, cols = ch - cl + 1;
    // One block holds all rows, with a spare element in front as in the vectors.
    double* data = static_cast<double*>(
        iads_calloc(sizeof(double) * (static_cast<size_t>(rows) * cols + 1), __FILE__, __LINE__));
    if (!data)
        return nullptr;
    // m[rl][cl] is data[1]. With rows 1..2 and columns 1..3, m[2][1] is data[4].
    double** m = rowPointers(data + 1 - cl, rl, rh, cols);
    if (!m)
        ifree(data);
    return m;
}

double** wrapdmat(double* data, int rl, int rh, int cl, int ch)
{
    if (!data || rh < rl || ch < cl)
        return nullptr;
    // There is no spare element here: m[rl][cl] is data[0]. The data stays the caller's, so the
    // result goes to freewrapdmat; freedmat would release an address before the data.
    return rowPointers(data - cl, rl, rh, ch - cl + 1);
}

void freedmat(double** m, int rl, int, int cl)
{
    if (!m)
        return;
    // The first row's pointer leads back to the block, so it is read before the row pointers are
    // freed and must still be the one newdmat stored.
    ifree(m[rl] + cl - 1);
    freeVector(m, rl);
}

void freewrapdmat(double** m, int rl)
{
    freeVector(m, rl);
}

// ---- Gauss-Jordan elimination ---------------------------------------------------------------------

namespace {

// Work vectors indexed 1..n. row and column record where the pivot of each step was found; used
// counts how often a column was chosen and has to start at zero.
struct Pivots {
    int* column;
    int* row;
    int* used;
};

// The largest element of the rows and columns not yet pivoted; false for a column chosen twice.
bool choosePivot(double** a, int n, int* used, int* pivotRow, int* pivotCol)
{
    // Below any absolute value, so even a matrix of zeros yields a pivot here; the tolerance test
    // in eliminate then rejects it.
    double largest = -1;
    for (int j = 1; j <= n; ++j) {
        if (used[j] == 1)
            continue;
        for (int k = 1; k <= n; ++k) {
            if (used[k] == 0 && fabs(a[j][k]) >= largest) {
                largest = fabs(a[j][k]);
                *pivotRow = j;
                *pivotCol = k;
            } else if (used[k] > 1) {
                return false;
            }
        }
    }
    // A column of 0 means that no candidate was found. The increment marks the column, and with it
    // the row of the same number, as done for later steps.
    return *pivotCol > 0 && ++used[*pivotCol] == 1;
}

void swapRows(double** m, int width, int r1, int r2)
{
    // Values are exchanged, not row pointers, so m[rl] keeps pointing at the start of the data as
    // freedmat needs.
    if (r1 != r2)
        for (int l = 1; l <= width; ++l)
            realswap(m[r1][l], m[r2][l]);
}

int eliminate(double** a, int n, double** b, int m, const Pivots& p)
{
    for (int i = 1; i <= n; ++i) {
        int row = 0, col = 0;
        if (!choosePivot(a, n, p.used, &row, &col))
            return GJ_SINGULAR;
        // Moves the pivot from (row, col) to the diagonal at (col, col). The right-hand sides get
        // the same exchange to stay with their equations.
        swapRows(a, n, row, col);
        swapRows(b, m, row, col);
        p.row[i] = row;
        p.column[i] = col;
        if (fabs(a[col][col]) < tol())
            return GJ_SINGULAR;
        double inverse = 1 / a[col][col];
        // The inverse is built in the space of a: the pivot's place takes a 1 that the scaling
        // turns into 1/pivot. For n 1 with a 4 and b 8, a becomes 0.25 and b 2.
        a[col][col] = 1;
        for (int l = 1; l <= n; ++l)
            a[col][l] *= inverse;
        for (int l = 1; l <= m; ++l)
            b[col][l] *= inverse;
        // Rows above the pivot are cleared as well as those below, so no back substitution is
        // needed.
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == col)
                continue;
            double factor = a[ll][col];
            // Zeroed after its value is saved in factor, so the loop below leaves the inverse's
            // entry here instead of a plain zero.
            a[ll][col] = 0;
            for (int l = 1; l <= n; ++l)
                a[ll][l] -= a[col][l] * factor;
            for (int l = 1; l <= m; ++l)
                b[ll][l] -= b[col][l] * factor;
        }
    }
    // The column exchanges undone in reverse order.
    for (int l = n; l >= 1; --l)
        if (p.row[l] != p.column[l])
            for (int k = 1; k <= n; ++k)
                realswap(a[k][p.row[l]], a[k][p.column[l]]);
    // a now holds the inverse of the given matrix and b the solutions, one in each column.
    return GJ_SOLVED;
}

} // namespace

int gjsolve(double** a, int n, double** b, int m)
{
    if (n < 1)
        return GJ_SOLVED; // nothing to solve
    Pivots p = {newivec(1, n), newivec(1, n), newivec(1, n)};
    // A failed allocation of any of the three vectors skips the elimination; the calls below
    // accept null, so one way out serves every case. After GJ_SINGULAR a and b may be partly
    // transformed, so keep copies if the originals matter.
    int status = p.column && p.row && p.used ? eliminate(a, n, b, m, p) : GJ_NOMEMORY;
    freeivec(p.used, 1);
    freeivec(p.row, 1);
    freeivec(p.column, 1);
    if (status == GJ_SINGULAR)
        iprintf(L"\nERROR: Singular Matrix.");
    return status;
}
