// R's entry points: one .Call wrapper per registered routine, and the registration table.
#include <R_ext/Rdynload.h>

#include "binding/registration.h"
#include "binding/routines.h"
#include "binding/test_routines.h"

// Arguments are converted last first, so that with several bad arguments the error names
// the one converted first (return_cluster, then int_option, init, max_iter, tol, k, data).
// BEGIN_RCPP / END_RCPP turn every C++ exception into an R error raised through stop().
#define QUARVEL_DEFINE_WRAPPER(name)                                                            \
  extern "C" SEXP _quarvel_cpp_##name##_kmeans(SEXP dataSEXP, SEXP kSEXP, SEXP tolSEXP,           \
                                               SEXP max_iterSEXP, SEXP initSEXP,                  \
                                               SEXP int_optionSEXP, SEXP return_clusterSEXP) {    \
    BEGIN_RCPP                                                                                    \
    Rcpp::RObject rcpp_result_gen;                                                                \
    Rcpp::RNGScope rcpp_rngScope_gen;                                                             \
    Rcpp::traits::input_parameter<bool>::type return_cluster(return_clusterSEXP);                 \
    Rcpp::traits::input_parameter<int>::type int_option(int_optionSEXP);                          \
    Rcpp::traits::input_parameter<std::string>::type init(initSEXP);                              \
    Rcpp::traits::input_parameter<int>::type max_iter(max_iterSEXP);                              \
    Rcpp::traits::input_parameter<double>::type tol(tolSEXP);                                     \
    Rcpp::traits::input_parameter<int>::type k(kSEXP);                                            \
    Rcpp::traits::input_parameter<Rcpp::NumericMatrix>::type data(dataSEXP);                      \
    rcpp_result_gen =                                                                             \
        Rcpp::wrap(cpp_##name##_kmeans(data, k, tol, max_iter, init, int_option, return_cluster)); \
    return rcpp_result_gen;                                                                       \
    END_RCPP                                                                                      \
  }
QUARVEL_ROUTINES(QUARVEL_DEFINE_WRAPPER)
#undef QUARVEL_DEFINE_WRAPPER

#define QUARVEL_CALL_ROW(name) \
  {"_quarvel_cpp_" #name "_kmeans", (DL_FUNC)&_quarvel_cpp_##name##_kmeans, 7},
#define QUARVEL_TEST_ROW(symbol, nargs) {#symbol, (DL_FUNC)&symbol, nargs},

static const R_CallMethodDef CallEntries[] = {
    QUARVEL_ROUTINES(QUARVEL_CALL_ROW)
    QUARVEL_TEST_ROUTINES(QUARVEL_TEST_ROW)
    {NULL, NULL, 0}};

namespace quarvel {

void register_routines(DllInfo* dll) {
  R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}

}  // namespace quarvel
