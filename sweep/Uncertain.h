#pragma once
// A value with its 1-sigma uncertainty, and the first-order propagation of a
// covariance through functions of the values, for what is derived from a fit.

#include <functional>
#include <vector>

struct TUncertain {
  double Value = 0.0;
  double Uncertainty = 0.0;  // 1 sigma, in the value's unit; infinite when nothing fixes it
};

using TMatrix = std::vector<std::vector<double>>;

using TFunctionOfValues = std::function<double(const std::vector<double>&)>;

// The functions' values at x and their covariance to first order (J C J^T, J
// from central differences). The steps suit x of order one, such as natural
// logarithms. A variance that is infinite (an input nothing determined) makes
// infinite every output that depends on that input, and no other.
struct TPropagated {
  std::vector<double> Values;
  TMatrix Covariance;
};
TPropagated Propagate(const std::vector<TFunctionOfValues>& functions, const std::vector<double>& x,
                      const TMatrix& covariance);

// One function: its value and 1-sigma uncertainty.
TUncertain PropagateOne(const TFunctionOfValues& function, const std::vector<double>& x,
                        const TMatrix& covariance);
