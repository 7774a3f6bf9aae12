// First-order propagation of a covariance, checked on functions whose
// derivatives are known.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sweep/Uncertain.h"

namespace {

// For 2a - b the variance is 4 Va + Vb - 4 Cab = 0.16 + 0.09 - 0.04 = 0.21, and its covariance
// with b is 2 Cab - Vb = -0.07. Leaving out the off-diagonal terms would give 0.25 and -0.09.
TEST(Propagate, LinearFunctionsCarryTheWholeCovariance) {
  const TMatrix covariance{{0.04, 0.01}, {0.01, 0.09}};
  const TPropagated p = Propagate({[](const std::vector<double>& x) { return 2 * x[0] - x[1]; },
                                   [](const std::vector<double>& x) { return x[1]; }},
                                  {3.0, 5.0}, covariance);
  EXPECT_NEAR(p.Values[0], 1.0, 1e-12);
  EXPECT_NEAR(p.Covariance[0][0], 4 * 0.04 + 0.09 - 4 * 0.01, 1e-9);
  EXPECT_NEAR(p.Covariance[0][1], 2 * 0.01 - 0.09, 1e-9);
  EXPECT_NEAR(p.Covariance[1][1], 0.09, 1e-9);
}

TEST(Propagate, AProductOfExponentialsHasTheRelativeUncertaintyOfItsExponents) {
  // exp(a) exp(b)^-2 with independent a and b: relative sigma sqrt(sa^2 + 4 sb^2).
  const TUncertain u =
      PropagateOne([](const std::vector<double>& x) { return std::exp(x[0] - 2 * x[1]); },
                   {1.0, -2.0}, {{1e-4, 0}, {0, 4e-4}});
  EXPECT_NEAR(u.Value, std::exp(5.0), 1e-9);
  // The matrix holds variances while the result is a standard deviation: 1 % and 2 % on the
  // exponents give sqrt(0.0017), about 4.1 %.
  EXPECT_NEAR(u.Uncertainty / u.Value, std::sqrt(1e-4 + 4 * 4e-4), 1e-6);
}

TEST(Propagate, AnUndeterminedInputMakesInfiniteOnlyWhatDependsOnIt) {
  const double infinity = std::numeric_limits<double>::infinity();
  const TMatrix covariance{{infinity, 0}, {0, 0.25}};
  const TPropagated p = Propagate({[](const std::vector<double>& x) { return x[0] * x[1]; },
                                   [](const std::vector<double>& x) { return 3 * x[1]; }},
                                  {2.0, 1.0}, covariance);
  EXPECT_TRUE(std::isinf(p.Covariance[0][0]));
  // The second function does not depend on the first input. Its zero derivative times an infinite
  // variance would be NaN, so that term has to be left out of the sum.
  EXPECT_NEAR(p.Covariance[1][1], 9 * 0.25, 1e-9);
}

}  // namespace
