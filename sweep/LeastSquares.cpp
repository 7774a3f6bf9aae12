#include "sweep/LeastSquares.h"

#include <gsl/gsl_blas.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_multifit.h>
#include <gsl/gsl_multifit_nlinear.h>
#include <gsl/gsl_vector.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace {

struct TMatrixFree {
  void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
struct TVectorFree {
  void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct TNonlinearFree {
  void operator()(gsl_multifit_nlinear_workspace* w) const { gsl_multifit_nlinear_free(w); }
};
struct TLinearFree {
  void operator()(gsl_multifit_linear_workspace* w) const { gsl_multifit_linear_free(w); }
};
using TGslMatrix = std::unique_ptr<gsl_matrix, TMatrixFree>;
using TGslVector = std::unique_ptr<gsl_vector, TVectorFree>;

// The library's default reaction to a failed call is to abort the program; every
// call here checks its status instead. Set once for the whole program, as the
// handler is global and fits may run on more than one thread.
void QuietLibraryErrors() {
  static std::once_flag once;
  std::call_once(once, [] { gsl_set_error_handler_off(); });
}

struct TCallback {
  const TResiduals* Residuals;
  std::size_t Count, Parameters;
};

int Evaluate(const gsl_vector* x, void* data, gsl_vector* f) {
  const auto& call = *static_cast<const TCallback*>(data);
  std::vector<double> in(call.Parameters), out(call.Count);
  for (std::size_t i = 0; i < call.Parameters; ++i) in[i] = gsl_vector_get(x, i);
  (*call.Residuals)(in, out);
  // The solver gives up on a failed evaluation even in a trial step it would
  // have turned back from.
  for (std::size_t i = 0; i < call.Count; ++i)
    gsl_vector_set(f, i, std::isfinite(out[i]) ? out[i] : 1e100);
  return GSL_SUCCESS;
}

}  // namespace

std::optional<TLeastSquares> MinimiseSquares(const TResiduals& residuals, std::size_t count,
                                             const std::vector<double>& start, int maxIterations) {
  QuietLibraryErrors();
  const std::size_t p = start.size();
  if (p == 0 || count < p) return {};
  {
    std::vector<double> first(count);
    residuals(start, first);
    for (double r : first)
      if (!std::isfinite(r)) return {};
  }
  TCallback call{&residuals, count, p};

  gsl_multifit_nlinear_parameters settings = gsl_multifit_nlinear_default_parameters();
  settings.trs = gsl_multifit_nlinear_trs_lm;
  // Central differences: the covariance comes from this Jacobian too.
  settings.fdtype = GSL_MULTIFIT_NLINEAR_CTRDIFF;
  const std::unique_ptr<gsl_multifit_nlinear_workspace, TNonlinearFree> work(
      gsl_multifit_nlinear_alloc(gsl_multifit_nlinear_trust, &settings, count, p));
  const TGslVector x0(gsl_vector_alloc(p));
  const TGslMatrix covariance(gsl_matrix_alloc(p, p));
  if (!work || !x0 || !covariance) return {};
  for (std::size_t i = 0; i < p; ++i) gsl_vector_set(x0.get(), i, start[i]);

  gsl_multifit_nlinear_fdf fdf{};
  fdf.f = Evaluate;
  fdf.df = nullptr;
  fdf.fvv = nullptr;
  fdf.n = count;
  fdf.p = p;
  fdf.params = &call;
  if (gsl_multifit_nlinear_init(x0.get(), &fdf, work.get()) != GSL_SUCCESS) return {};

  int reason = 0;
  const int status = gsl_multifit_nlinear_driver(static_cast<std::size_t>(maxIterations), 1e-12,
                                                 1e-12, 0.0, nullptr, nullptr, &reason, work.get());
  TLeastSquares out;
  // "No progress" is where no step lowers the sum any more: at its minimum, or
  // at one the residuals cannot resolve further (exact data). The driver reports
  // it as running out of iterations when it happens at the start.
  out.Converged = status == GSL_SUCCESS || status == GSL_ENOPROG ||
                  (status == GSL_EMAXITER && reason == GSL_ENOPROG);
  out.Iterations = static_cast<int>(gsl_multifit_nlinear_niter(work.get()));
  const gsl_vector* x = gsl_multifit_nlinear_position(work.get());
  for (std::size_t i = 0; i < p; ++i) out.X.push_back(gsl_vector_get(x, i));
  double norm = 0.0;
  gsl_blas_ddot(gsl_multifit_nlinear_residual(work.get()),
                gsl_multifit_nlinear_residual(work.get()), &norm);
  out.ChiSquare = norm;
  if (!std::isfinite(out.ChiSquare)) return {};

  // The library leaves out (as zeros) the columns that depend on the others.
  gsl_multifit_nlinear_covar(gsl_multifit_nlinear_jac(work.get()), 1e-12, covariance.get());
  const double infinity = std::numeric_limits<double>::infinity();
  out.Covariance.assign(p, std::vector<double>(p, 0.0));
  for (std::size_t i = 0; i < p; ++i)
    for (std::size_t j = 0; j < p; ++j)
      out.Covariance[i][j] = gsl_matrix_get(covariance.get(), i, j);
  for (std::size_t i = 0; i < p; ++i)
    if (!(out.Covariance[i][i] > 0.0) || !std::isfinite(out.Covariance[i][i])) {
      for (std::size_t j = 0; j < p; ++j) out.Covariance[i][j] = out.Covariance[j][i] = 0.0;
      out.Covariance[i][i] = infinity;
    }
  return out;
}

std::optional<std::vector<double>> SolveLinearSquares(const TMatrix& a,
                                                      const std::vector<double>& b) {
  QuietLibraryErrors();
  const std::size_t n = a.size();
  if (n == 0 || b.size() != n || a[0].empty()) return {};
  const std::size_t p = a[0].size();
  if (n < p) return {};
  const TGslMatrix m(gsl_matrix_alloc(n, p));
  const TGslVector y(gsl_vector_alloc(n)), x(gsl_vector_alloc(p));
  const TGslMatrix covariance(gsl_matrix_alloc(p, p));
  const std::unique_ptr<gsl_multifit_linear_workspace, TLinearFree> work(
      gsl_multifit_linear_alloc(n, p));
  if (!m || !y || !x || !covariance || !work) return {};
  // Columns of one length: the unknowns of a linearised circuit differ by many
  // orders of magnitude, which would otherwise decide which singular values count.
  std::vector<double> scale(p, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].size() != p) return {};
    for (std::size_t j = 0; j < p; ++j) scale[j] += a[i][j] * a[i][j];
  }
  for (double& s : scale) s = s > 0.0 ? std::sqrt(s) : 1.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < p; ++j) gsl_matrix_set(m.get(), i, j, a[i][j] / scale[j]);
    gsl_vector_set(y.get(), i, b[i]);
  }
  double chiSquare = 0.0;
  if (gsl_multifit_linear(m.get(), y.get(), x.get(), covariance.get(), &chiSquare, work.get()) !=
      GSL_SUCCESS)
    return {};
  std::vector<double> out(p);
  for (std::size_t j = 0; j < p; ++j) out[j] = gsl_vector_get(x.get(), j) / scale[j];
  for (double v : out)
    if (!std::isfinite(v)) return {};
  return out;
}
