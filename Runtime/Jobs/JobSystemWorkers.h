#pragma once

// The job system made with a given number of workers (1 to 128; 0 or less: the count the
// processors give), for runs that measure a fixed number of workers.
void CreateJobSystemWithWorkers(int workerCount);
