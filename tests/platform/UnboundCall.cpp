// A library with a call that no library can bind: it loads only when calls are bound at first use.
extern "C" int rastelle_function_nobody_defines();

extern "C" int CallsAFunctionNobodyDefines() {
    return rastelle_function_nobody_defines();
}

extern "C" int AnswerSeven() {
    return 7;
}
