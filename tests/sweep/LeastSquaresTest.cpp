// The least-squares solvers against problems whose answers are known in closed form.

#include <gtest/gtest.h>

#include <cmath>

#include "sweep/LeastSquares.h"

namespace {

// y = a + b x at five points, each with its own sigma.
struct TLine {
  // The weights 1/sigma² come to 100, 25, 100, 11.1 and 25, so a solver that ignored Sigma would
  // find a visibly different line.
  std::vector<double> X{0, 1, 2, 3, 4}, Y{1.1, 2.9, 5.2, 6.8, 9.1}, Sigma{0.1, 0.2, 0.1, 0.3, 0.2};
};

TEST(MinimiseSquares, StraightLineGivesTheClosedFormAndItsCovariance) {
  const TLine line;
  // Each residual is already divided by its sigma, so the sum of squares is chi-square and the
  // covariance needs no further scaling.
  const TResiduals residuals = [&](std::span<const double> p, std::span<double> r) {
    for (std::size_t i = 0; i < line.X.size(); ++i)
      r[i] = (p[0] + p[1] * line.X[i] - line.Y[i]) / line.Sigma[i];
  };
  const auto fit = MinimiseSquares(residuals, line.X.size(), {0.0, 0.0});
  ASSERT_TRUE(fit);
  EXPECT_TRUE(fit->Converged);
  // The weighted normal equations, solved by hand.
  double s = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
  for (std::size_t i = 0; i < line.X.size(); ++i) {
    const double w = 1.0 / (line.Sigma[i] * line.Sigma[i]);
    s += w;
    sx += w * line.X[i];
    sxx += w * line.X[i] * line.X[i];
    sy += w * line.Y[i];
    sxy += w * line.X[i] * line.Y[i];
  }
  // Positive because the X differ; here det = 113125, which gives a of about 1.098 and b of about
  // 2.006.
  const double det = s * sxx - sx * sx;
  const double a = (sxx * sy - sx * sxy) / det, b = (s * sxy - sx * sy) / det;
  EXPECT_NEAR(fit->X[0], a, 1e-7);
  EXPECT_NEAR(fit->X[1], b, 1e-7);
  EXPECT_NEAR(fit->Covariance[0][0], sxx / det, 1e-6 * sxx / det);
  EXPECT_NEAR(fit->Covariance[1][1], s / det, 1e-6 * s / det);
  // The covariance is negative since sx is positive, but the tolerance must stay positive, hence
  // no minus sign there.
  EXPECT_NEAR(fit->Covariance[0][1], -sx / det, 1e-6 * sx / det);
  double chi = 0;
  for (std::size_t i = 0; i < line.X.size(); ++i)
    chi += std::pow((a + b * line.X[i] - line.Y[i]) / line.Sigma[i], 2);
  // ChiSquare is the plain sum, not divided by the 3 degrees of freedom.
  EXPECT_NEAR(fit->ChiSquare, chi, 1e-7 * chi);
}

TEST(MinimiseSquares, DecayFoundFromAFarStart) {
  const TResiduals residuals = [](std::span<const double> p, std::span<double> r) {
    for (std::size_t i = 0; i < r.size(); ++i) {
      const double t = 0.1 * static_cast<double>(i);
      // The data are the model itself at 5 and 1.5, so the residuals can reach zero and the
      // tolerances can be tight.
      r[i] = p[0] * std::exp(-p[1] * t) - 5.0 * std::exp(-1.5 * t);
    }
  };
  const auto fit = MinimiseSquares(residuals, 40, {1.0, 0.1});
  ASSERT_TRUE(fit);
  EXPECT_TRUE(fit->Converged);
  EXPECT_NEAR(fit->X[0], 5.0, 1e-8);
  EXPECT_NEAR(fit->X[1], 1.5, 1e-8);
}

TEST(MinimiseSquares, AParameterTheResidualsIgnoreHasAnInfiniteVariance) {
  const TResiduals residuals = [](std::span<const double> p, std::span<double> r) {
    r[0] = p[0] - 1.0;
    r[1] = 2.0 * (p[0] - 1.2);
  };
  const auto fit = MinimiseSquares(residuals, 2, {0.0, 3.0});
  ASSERT_TRUE(fit);
  // The minimum of (p - 1)² + 4 (p - 1.2)² is at (1 + 4.8) / 5 = 1.16, with variance 1 / (1 + 4) =
  // 0.2.
  EXPECT_NEAR(fit->X[0], 1.16, 1e-7);
  EXPECT_NEAR(fit->Covariance[0][0], 0.2, 1e-7);
  EXPECT_TRUE(std::isinf(fit->Covariance[1][1]));
  // Exact equality also rejects a NaN, which mixing the infinite variance into this term could
  // leave.
  EXPECT_EQ(fit->Covariance[0][1], 0.0);
}

TEST(MinimiseSquares, RefusesWhatItCannotStartFrom) {
  const TResiduals finite = [](std::span<const double> p, std::span<double> r) {
    for (double& v : r) v = p[0];
  };
  const TResiduals notANumber = [](std::span<const double>, std::span<double> r) {
    for (double& v : r) v = std::nan("");
  };
  EXPECT_FALSE(MinimiseSquares(finite, 1, {1.0, 2.0})) << "fewer residuals than parameters";
  // The lambda reads p[0], so the empty start has to be refused before the residuals are called.
  EXPECT_FALSE(MinimiseSquares(finite, 3, {})) << "no parameters";
  EXPECT_FALSE(MinimiseSquares(notANumber, 3, {1.0})) << "residuals not finite at the start";
}

TEST(SolveLinearSquares, ColumnsTwelveDecadesApartAreSolvedExactly) {
  // A capacitor's 1/C beside an inductor's L: the unknowns of a linearised circuit.
  const double a = 2.0, b = 3e-12;
  TMatrix m;
  std::vector<double> y;
  for (double x : {1.0, 2.0, 3.0, 5.0}) {
    m.push_back({1.0, x * 1e12});
    // The second term is 3 x, so y is 5, 8, 11 and 17: both unknowns matter equally despite the
    // scales.
    y.push_back(a + b * x * 1e12);
  }
  const auto solution = SolveLinearSquares(m, y);
  ASSERT_TRUE(solution);
  EXPECT_NEAR((*solution)[0], a, 1e-12);
  // Compared as a ratio, because an absolute 1e-12 would let b be wrong by a third.
  EXPECT_NEAR((*solution)[1] / b, 1.0, 1e-12);
}

TEST(SolveLinearSquares, RefusesShapesThatDisagree) {
  EXPECT_FALSE(SolveLinearSquares({}, {}));
  EXPECT_FALSE(SolveLinearSquares({{1.0, 2.0}}, {1.0})) << "fewer rows than unknowns";
  EXPECT_FALSE(SolveLinearSquares({{1.0}, {2.0}}, {1.0})) << "one value for two rows";
  // The row and value counts agree here, so only comparing the rows' lengths can catch it.
  EXPECT_FALSE(SolveLinearSquares({{1.0}, {2.0, 3.0}}, {1.0, 2.0})) << "rows of two lengths";
}

}  // namespace
