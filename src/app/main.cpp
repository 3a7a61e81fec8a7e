/*
 * Hands the command line to runBildfuchs and returns its exit code.
 */
#include "app/startup.h"

int main(int argc, char** argv)
{
    return runBildfuchs(argc, argv);
}
