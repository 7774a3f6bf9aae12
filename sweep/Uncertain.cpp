/*
 * Finds how the uncertainties of some inputs carry over to functions of them. Each function is
 * evaluated at x and a little to both sides of each input for its slopes, and the slopes then
 * weight the input covariance into the output covariance.
 */
#include "sweep/Uncertain.h"

#include <algorithm>
#include <cmath>
#include <limits>

TPropagated Propagate(const std::vector<TFunctionOfValues>& functions, const std::vector<double>& x,
                      const TMatrix& covariance) {
  const std::size_t n = x.size(), m = functions.size();
  TPropagated out;
  TMatrix gradient(m, std::vector<double>(n, 0.0));
  std::vector<double> shifted = x;
  for (std::size_t i = 0; i < m; ++i) {
    out.Values.push_back(functions[i](x));
    for (std::size_t j = 0; j < n; ++j) {
      // Relative above one, absolute below: x = 50 is moved by 5e-5, x = 0.01 by 1e-6.
      const double h = 1e-6 * std::max(1.0, std::abs(x[j]));
      shifted[j] = x[j] + h;
      const double up = functions[i](shifted);
      shifted[j] = x[j] - h;
      const double down = functions[i](shifted);
      // Put back exactly, so that the next input is shifted alone.
      shifted[j] = x[j];
      gradient[i][j] = (up - down) / (2.0 * h);
    }
  }
  const double infinity = std::numeric_limits<double>::infinity();
  out.Covariance.assign(m, std::vector<double>(m, 0.0));
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = 0; b < m; ++b) {
      double sum = 0.0;
      for (std::size_t j = 0; j < n; ++j)
        for (std::size_t k = 0; k < n; ++k) {
          if (gradient[a][j] == 0.0 || gradient[b][k] == 0.0) continue;
          // 0 * inf is not a number; an input neither output depends on adds nothing.
          if (std::isinf(covariance[j][k]) || std::isinf(covariance[j][j]) ||
              std::isinf(covariance[k][k])) {
            sum = infinity;
            continue;
          }
          sum += gradient[a][j] * covariance[j][k] * gradient[b][k];
        }
      out.Covariance[a][b] = sum;
    }
  return out;
}

TUncertain PropagateOne(const TFunctionOfValues& function, const std::vector<double>& x,
                        const TMatrix& covariance) {
  const TPropagated p = Propagate({function}, x, covariance);
  // Rounding can leave a variance just below zero, which would make the root NaN.
  return {p.Values[0], std::sqrt(std::max(0.0, p.Covariance[0][0]))};
}
