// The numeric helpers that the plug-in's build of the shared numeric source carries beyond the core
// library's (imath.h): tolerant comparisons, angles, 3-D points and vectors, 2-D lines and segments,
// 1-based vectors and matrices and a linear solver. Comparisons use the tolerance of realeq, which
// realeps (imath.h) sets.
#pragma once

#include "imath.h"

typedef double ipoint[3];
// Two points.
struct iseg {
    ipoint start;
    ipoint end;
};
// The line a x + b y = c.
struct iline {
    double a, b, c;
};

bool realzero(double x);
bool realgt(double a, double b);
bool realge(double a, double b);
bool reallt(double a, double b);
bool realle(double a, double b);
void realswap(double& a, double& b);
// Half up: floor(x), plus 1 when x - floor(x) >= 0.5.
double realround(double x);

double deg2rad(double degrees);
double rad2deg(double radians);
// Into [0, 2 pi).
double radnorm(double a);
// 2 pi exactly for 6.28318 < a < 6.28319, else a.
double angsnap2pi(double a);
// Into [0, 360); a result tolerantly 360 becomes 0.
double degnorm(double degrees);
double idegnorm(int degrees);
// |a - b| reduced to 0..180.
int idegdiff(int a, int b);
// The angle, or turned by pi when the direction points to negative x.
double angdir(double angle, const ipoint direction);
double angdirdeg(double degrees, const ipoint direction);

// Points: the result goes to the first argument, which is returned.
double* pointset(ipoint p, double x, double y, double z);
double* pointcopy(ipoint p, const ipoint q);
double* pointzero(ipoint p);
double* pointones(ipoint p);
double* point2copy(ipoint p, const ipoint q);
double* pointadd(ipoint r, const ipoint a, const ipoint b);
double* pointsub(ipoint r, const ipoint a, const ipoint b);
double* pointaddto(ipoint a, const ipoint b);
double* pointsubfrom(ipoint a, const ipoint b);
double* pointaddscaled(ipoint a, const ipoint b, double s);
double* pointmul(ipoint a, const ipoint b);
double* pointscale(ipoint a, double s);
double* pointmid(ipoint r, const ipoint a, const ipoint b);
double pointdot(const ipoint a, const ipoint b);
double* pointcross(ipoint r, const ipoint a, const ipoint b);
bool pointeq(const ipoint a, const ipoint b);
// x, then y, then z: a difference beyond the tolerance decides.
int pointcmp(const ipoint a, const ipoint b);
// Divided by the XY length, times s.
double* pointscalexy(ipoint v, double s);
// Scaled to length s; a vector shorter than the tolerance becomes (0, 1, z).
double* pointunit(ipoint v, double s);
// Adjusts one component so that v . n = 0.
double* pointperp(ipoint v, const ipoint n);
// About Z; a coordinate within 1e-10 of 0 becomes 0.
double* pointrotate(ipoint v, double angle);
double* pointrotateabout(ipoint p, double angle, const ipoint centre);
double* pointpolar(ipoint r, const ipoint base, double angle, double distance);
// The next of 8 static points in turn, set to (x, y, 0).
double* pointtemp(const double xy[2]);

// The line through a segment; the slope -a/b, or the largest double when b is tolerantly 0.
double linecoef(iline* line, const iseg* segment);
// False for parallel lines.
bool lineintersect(ipoint p, const iline* line1, const iline* line2);
// The lines' intersection, true only when it lies inside both segments' boxes.
bool segintersect(ipoint p, const iseg* segment1, const iseg* segment2);
// Lower and upper corner (z 0).
void segextent(iseg* box, const iseg* segment);
// The rectangle's edges bottom, right, top, left (z 0).
void segrect(iseg edges[4], const iseg* segment);

// 1-based storage on the shared allocator: v[lo] .. v[hi], m[rl..rh][cl..ch]. Null when out of memory
// or the range is empty.
int* newivec(int lo, int hi);
double* newdvec(int lo, int hi);
void freeivec(int* v, int lo);
void freedvec(double* v, int lo);
double** newdmat(int rl, int rh, int cl, int ch);
// Row pointers over an existing contiguous block of rows x columns doubles (freed with freewrapdmat,
// which leaves the block alone).
double** wrapdmat(double* data, int rl, int rh, int cl, int ch);
void freedmat(double** m, int rl, int rh, int cl);
void freewrapdmat(double** m, int rl);

// Results of gjsolve.
enum {
    GJ_SOLVED = 0,
    GJ_SINGULAR = 1, // a column chosen twice or a pivot below the tolerance: A and B are partly reduced
    GJ_NOMEMORY = 2,
};
// Gauss-Jordan elimination with full pivoting on the 1-based n x n matrix a and n x m right-hand
// sides b: a becomes its inverse and b the solutions. A singular matrix also prints
// "\nERROR: Singular Matrix." on the command line.
int gjsolve(double** a, int n, double** b, int m);
