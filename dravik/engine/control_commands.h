// The commands that steer the command language itself, and Flip.
#pragma once

void DoExpressionCommand();  // DO and '/': an expression evaluated for its effect
void AssignCommand();
void IfCommand();
void WhileCommand();
void ErrorCommand();
void FlipCommand();
// SHow Flip: the Flip setting as a command.
void WriteFlip();
