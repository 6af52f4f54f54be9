// Work in progress: the stage is being written.
