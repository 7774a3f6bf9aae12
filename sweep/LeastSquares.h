#pragma once
// Least squares by the numerical library's solvers, behind plain vectors: the
// rest of the program never sees the library's types or its error handler.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sweep/Uncertain.h"

// Writes the residuals at x into `residuals`, already divided by their 1-sigma
// uncertainties. A value that cannot be computed is best written as a large
// finite residual, which turns the solver back.
using TResiduals = std::function<void(std::span<const double> x, std::span<double> residuals)>;

struct TLeastSquares {
  std::vector<double> X;
  // (J^T J)^-1 at X, not scaled. A parameter the residuals do not depend on, or
  // only together with others, has an infinite variance.
  TMatrix Covariance;
  double ChiSquare = 0.0;  // the sum of the squared residuals at X
  int Iterations = 0;
  bool Converged = false;  // false when the iterations ran out first
};

// Levenberg-Marquardt from `start` over `count` residuals. Nothing when the
// residuals at the start are not finite or there are fewer residuals than
// parameters.
std::optional<TLeastSquares> MinimiseSquares(const TResiduals& residuals, std::size_t count,
                                             const std::vector<double>& start,
                                             int maxIterations = 500);

// The x that minimises |A x - b|^2 (rows of A already weighted), by singular
// value decomposition; nothing when A is empty or the shapes disagree.
std::optional<std::vector<double>> SolveLinearSquares(const TMatrix& a,
                                                      const std::vector<double>& b);
