// Part of the plain-lane test binary only: that binary exists to run the
// effect units on the plain form of Quad, so it must not build with another.
#include "dsp/Quad.h"

#if defined(STRATOLUME_QUAD_SSE2) || defined(STRATOLUME_QUAD_NEON)
#error "the plain-lane tests would run a vector form of Quad"
#endif
